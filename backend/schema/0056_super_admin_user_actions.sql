-- Platform staff's moderation of users: the audit of every staff action on a user account and
-- the three procedures behind the all users center. Staff change a user's status, activity flag
-- and e-mail verification only through these procedures, so that the change, its audit row and
-- the user's notification commit together (the notification in a sub-block of its own) and the
-- actor is always the signed-in staff member. Refusals carry a SQLSTATE of the PTxxx family.

create table public.super_admin_user_actions (
  id uuid primary key default gen_random_uuid(),
  target_user_id uuid not null references public.users (id) on delete cascade,
  association_id uuid,
  actor_super_admin_id uuid references public.super_admins (id) on delete set null,
  actor_user_id uuid references public.users (id) on delete set null,
  action text not null,
  previous_state jsonb not null default '{}',
  new_state jsonb not null default '{}',
  reason text not null default '',
  severity text not null,
  created_at timestamptz not null default now()
);
create index super_admin_user_actions_target_idx
  on public.super_admin_user_actions (target_user_id, created_at desc);

alter table public.super_admin_user_actions enable row level security;
create policy super_admin_user_actions_staff_select on public.super_admin_user_actions
  for select to authenticated using ((select kelmar.is_staff()));
revoke all on public.super_admin_user_actions from anon;
revoke insert, update, delete on public.super_admin_user_actions from authenticated;

-- The orders of the console's page of users (nulls last in each, as the page asks) and its
-- related reads. A search's patterns cannot use an index under row security (the pattern
-- operator is not leakproof), so the newest-first index also serves it: the scan stops once a
-- page of matches is found.
create index if not exists users_created_at_idx on public.users (created_at desc nulls last);
create index if not exists users_created_at_asc_idx on public.users (created_at);
create index if not exists users_last_seen_idx on public.users (last_seen desc nulls last);
create index if not exists users_name_idx
  on public.users (first_name desc nulls last, last_name desc nulls last);
create index if not exists users_role_slug_idx on public.users (role_slug desc nulls last);
create index if not exists vote_ballots_voter_user_idx on public.vote_ballots (voter_user_id);

-- The users guard without its staff branch: staff go through the procedures below.
create or replace function kelmar.users_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  uid uuid := auth.uid();
  changed text[];
  allowed text[] := array['updated_at'];
  by_self boolean := old.id = uid;
  by_admin boolean := old.association_id is not null and kelmar.is_assoc_admin(old.association_id);
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  changed := kelmar.changed_columns(to_jsonb(old), to_jsonb(new));
  if by_self then
    allowed := allowed || array['last_seen', 'theme_preference', 'survey_completed', 'first_name',
      'last_name', 'phone', 'city', 'country', 'country_code', 'avatar_url', 'language',
      'email_notifications', 'sms_notifications', 'app_notifications', 'event_reminders',
      'payment_alerts', 'newsletter_updates', 'date_of_birth', 'gender', 'is_email_verified'];
  end if;
  if by_admin then
    allowed := allowed || array['first_name', 'last_name', 'phone', 'city', 'country',
      'country_code', 'gender', 'status', 'is_active', 'date_of_birth', 'role_slug'];
  end if;
  if not changed <@ allowed then
    raise exception 'not allowed to change %', array_to_string(
        array(select c from unnest(changed) c where c <> all (allowed)), ', ')
      using errcode = '42501';
  end if;

  -- A member may mark their own e-mail verified only when the login account confirmed it.
  if 'is_email_verified' = any (changed) and new.is_email_verified
     and not kelmar.email_confirmed(old.id) then
    raise exception 'the e-mail address is not confirmed' using errcode = '42501';
  end if;

  if 'role_slug' = any (changed) then
    -- Platform roles are granted by the staff function, never through a membership row.
    if kelmar.norm_role(new.role_slug) = 'super_admin' then
      raise exception 'platform roles cannot be assigned here' using errcode = '42501';
    end if;
  end if;

  -- An association keeps at least one active administrator against its own users' changes.
  if old.association_id is not null
     and kelmar.norm_role(old.role_slug) = 'assoc_admin' and old.is_active is not false
     and (kelmar.norm_role(new.role_slug) <> 'assoc_admin' or new.is_active is false) then
    perform pg_advisory_xact_lock(hashtext('kelmar.assoc_admins'), hashtext(old.association_id::text));
    if not exists (select 1 from public.users u
                   where u.association_id = old.association_id and u.id <> old.id
                     and u.is_active is not false and kelmar.norm_role(u.role_slug) = 'assoc_admin') then
      raise exception 'the association needs at least one active administrator'
        using errcode = '42501';
    end if;
  end if;
  return new;
end
$$;

drop policy if exists users_update_staff on public.users;

-- The live staff member acting (as for the associations' actions), or a refusal.
create or replace function kelmar.user_staff_actor() returns uuid
language plpgsql stable security definer set search_path = '' as $$
begin
  if not kelmar.is_staff() then
    raise exception 'Only platform staff may manage users.' using errcode = 'PT403';
  end if;
  return kelmar.association_staff_actor();
end
$$;

-- A text given by staff, trimmed of every kind of blank; refused when longer than `p_limit`.
create or replace function kelmar.user_action_text(p_text text, p_limit integer) returns text
language plpgsql immutable set search_path = '' as $$
declare
  v text := regexp_replace(coalesce(p_text, ''), '^\s+|\s+$', '', 'g');
begin
  if length(v) > p_limit then
    raise exception 'The text is too long.' using errcode = 'PT400';
  end if;
  return v;
end
$$;

-- The target user under its row lock, or a refusal.
create or replace function kelmar.user_action_target(p_user_id uuid) returns public.users
language plpgsql security definer set search_path = '' as $$
declare
  v public.users;
begin
  select * into v from public.users where id = p_user_id for update;
  if not found then
    raise exception 'User not found.' using errcode = 'PT404';
  end if;
  return v;
end
$$;

-- The user's in-app notice, only for a user of an association. A failing insert is given up
-- without undoing the action it tells of.
create or replace function kelmar.user_action_notify(p_user public.users, p_type text,
    p_title text, p_message text) returns void
language plpgsql security definer set search_path = '' as $$
begin
  if p_user.association_id is null then
    return;
  end if;
  begin
    insert into public.notifications (user_id, association_id, type, title, message, data,
                                      action_type, sender_id)
    values (p_user.id, p_user.association_id, p_type, p_title, p_message,
            jsonb_build_object('source', 'super_admin_all_users'), 'system', auth.uid());
  exception when others then
    raise warning 'user action notice not written: %', sqlerrm;
  end;
end
$$;

create or replace function public.super_admin_update_user_status(p_user_id uuid, p_status text,
    p_reason text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_actor uuid := kelmar.user_staff_actor();
  v_status text := btrim(coalesce(p_status, ''));
  v_reason text := kelmar.user_action_text(p_reason, 4000);
  v_old public.users;
  v_change jsonb;
begin
  if v_status not in ('active', 'inactive', 'suspended', 'disabled', 'removed_from_association',
                      'under_review', 'investigation', 'banned') then
    raise exception 'Unknown account status.' using errcode = 'PT400';
  end if;
  v_old := kelmar.user_action_target(p_user_id);
  v_change := jsonb_build_object('status', v_status, 'updated_at', now());
  if v_status = 'active' then
    v_change := v_change || jsonb_build_object('is_active', true);
  elsif v_status in ('suspended', 'disabled', 'removed_from_association') then
    v_change := v_change || jsonb_build_object('is_active', false);
  end if;

  update public.users u set
    status = v_status,
    updated_at = now(),
    is_active = coalesce((v_change ->> 'is_active')::boolean, u.is_active)
  where u.id = p_user_id;

  insert into public.super_admin_user_actions
    (target_user_id, association_id, actor_super_admin_id, actor_user_id, action,
     previous_state, new_state, reason, severity)
  values (p_user_id, v_old.association_id, v_actor, kelmar.association_staff_user(),
          'user_' || v_status,
          jsonb_build_object('is_active', v_old.is_active, 'status', v_old.status,
                             'is_email_verified', v_old.is_email_verified),
          v_change, v_reason,
          case when v_status in ('suspended', 'disabled') then 'critical' else 'warning' end);

  perform kelmar.user_action_notify(v_old, 'system_alert', 'Account status updated',
    coalesce(nullif(v_reason, ''),
             'Your Kelmar account status has been updated by the platform team.'));
  return v_change;
end
$$;

create or replace function public.super_admin_set_user_verification(p_user_id uuid,
    p_verified boolean, p_reason text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_actor uuid := kelmar.user_staff_actor();
  v_reason text := kelmar.user_action_text(p_reason, 4000);
  v_old public.users;
  v_change jsonb;
begin
  if p_verified is null then
    raise exception 'Choose whether the user is verified.' using errcode = 'PT400';
  end if;
  v_old := kelmar.user_action_target(p_user_id);
  v_change := jsonb_build_object('is_email_verified', p_verified, 'updated_at', now());
  update public.users u set is_email_verified = p_verified, updated_at = now()
   where u.id = p_user_id;
  insert into public.super_admin_user_actions
    (target_user_id, association_id, actor_super_admin_id, actor_user_id, action,
     previous_state, new_state, reason, severity)
  values (p_user_id, v_old.association_id, v_actor, kelmar.association_staff_user(),
          case when p_verified then 'user_verified' else 'user_unverified' end,
          jsonb_build_object('is_email_verified', v_old.is_email_verified),
          v_change, v_reason, 'info');
  return v_change;
end
$$;

create or replace function public.super_admin_send_user_notice(p_user_id uuid, p_title text,
    p_message text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_actor uuid := kelmar.user_staff_actor();
  v_title text := kelmar.user_action_text(p_title, 200);
  v_message text := kelmar.user_action_text(p_message, 4000);
  v_user public.users;
  v_notice jsonb;
begin
  if v_title = '' or v_message = '' then
    raise exception 'A notice needs a title and a message.' using errcode = 'PT400';
  end if;
  v_user := kelmar.user_action_target(p_user_id);
  v_notice := jsonb_build_object('title', v_title, 'message', v_message,
                                 'type', 'platform_notice');
  perform kelmar.user_action_notify(v_user, 'platform_notice', v_title, v_message);
  insert into public.super_admin_user_actions
    (target_user_id, association_id, actor_super_admin_id, actor_user_id, action,
     previous_state, new_state, reason, severity)
  values (p_user_id, v_user.association_id, v_actor, kelmar.association_staff_user(),
          'notice_sent', '{}'::jsonb, v_notice, v_message, 'info');
  return v_notice;
end
$$;

revoke execute on function kelmar.user_staff_actor(), kelmar.user_action_text(text, integer),
  kelmar.user_action_target(uuid),
  kelmar.user_action_notify(public.users, text, text, text) from public;
revoke execute on function public.super_admin_update_user_status(uuid, text, text),
  public.super_admin_set_user_verification(uuid, boolean, text),
  public.super_admin_send_user_notice(uuid, text, text) from public, anon;
grant execute on function public.super_admin_update_user_status(uuid, text, text),
  public.super_admin_set_user_verification(uuid, boolean, text),
  public.super_admin_send_user_notice(uuid, text, text) to authenticated;
