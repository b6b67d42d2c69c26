-- Platform staff's oversight of associations: the audit of status changes, compliance flags, the
-- balance of every association, and the two staff actions. Staff change an association's
-- platform columns only through the procedures here, so that a change and its audit row commit
-- together or not at all and the actor is always the signed-in staff member.

create table public.super_admin_association_actions (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null references public.associations (id) on delete cascade,
  actor_super_admin_id uuid references public.super_admins (id) on delete set null,
  actor_user_id uuid references public.users (id) on delete set null,
  action text not null,
  previous_state jsonb not null default '{}',
  new_state jsonb not null default '{}',
  reason text not null,
  severity text not null,
  created_at timestamptz not null default now()
);
create index super_admin_association_actions_association_idx
  on public.super_admin_association_actions (association_id, created_at desc);

create table public.super_admin_association_flags (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null references public.associations (id) on delete cascade,
  created_by_super_admin_id uuid references public.super_admins (id) on delete set null,
  created_by_user_id uuid references public.users (id) on delete set null,
  summary text not null,
  flag_type text not null default 'review',
  risk_level text not null default 'medium',
  status text not null default 'open',
  created_at timestamptz not null default now()
);
create index super_admin_association_flags_association_idx
  on public.super_admin_association_flags (association_id, created_at desc);

alter table public.super_admin_association_actions enable row level security;
alter table public.super_admin_association_flags enable row level security;

create policy super_admin_association_actions_staff_select
  on public.super_admin_association_actions for select to authenticated
  using ((select kelmar.is_staff()));
create policy super_admin_association_flags_staff_select
  on public.super_admin_association_flags for select to authenticated
  using ((select kelmar.is_staff()));

-- Written by the procedures below only.
revoke insert, update, delete on public.super_admin_association_actions from anon, authenticated;
revoke insert, update, delete on public.super_admin_association_flags from anon, authenticated;
revoke all on public.super_admin_association_actions from anon;
revoke all on public.super_admin_association_flags from anon;

-- The associations guard without its staff branch: staff go through the procedures.
create or replace function kelmar.associations_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  changed text[];
  allowed text[] := array['updated_at'];
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  changed := kelmar.changed_columns(to_jsonb(old), to_jsonb(new));
  if kelmar.is_assoc_admin(old.id) then
    allowed := allowed || array['name', 'type', 'email', 'website', 'phone', 'open_for_registration',
      'dues_frequency', 'assoc_custom_id', 'description', 'mission', 'vision', 'facebook_url',
      'twitter_url', 'linkedin_url', 'instagram_url', 'date_format', 'time_format', 'timezone',
      'banner_url', 'avatar_url'];
  end if;
  if not changed <@ allowed then
    raise exception 'not allowed to change %', array_to_string(
        array(select c from unnest(changed) c where c <> all (allowed)), ', ')
      using errcode = '42501';
  end if;
  return new;
end
$$;

drop policy if exists associations_update_staff on public.associations;

-- The live staff member acting, or a refusal.
create or replace function kelmar.association_staff_actor() returns uuid
language plpgsql stable security definer set search_path = '' as $$
declare
  v uuid;
begin
  if not kelmar.is_staff() then
    raise exception 'Only platform staff may manage associations.' using errcode = 'PT403';
  end if;
  select s.id into v from public.super_admins s
  where s.auth_user_id = auth.uid() and s.is_active
  order by s.created_at limit 1;
  return v;
end
$$;

-- The session user's own users row, when staff have one (most do not).
create or replace function kelmar.association_staff_user() returns uuid
language sql stable security definer set search_path = '' as $$
  select u.id from public.users u where u.id = auth.uid()
$$;

-- One status change with its audit row, under the association's row lock.
create or replace function kelmar.apply_association_status(p_actor uuid,
    p_association_id uuid, p_status text, p_reason text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_reason text := regexp_replace(coalesce(p_reason, ''), '^\s+|\s+$', '', 'g');
  v_old public.associations%rowtype;
  v_now timestamptz := now();
  v_change jsonb;
begin
  if p_status is null or p_status not in ('active', 'suspended', 'flagged', 'compliance_review') then
    raise exception 'Unknown association status.' using errcode = '22023';
  end if;
  if v_reason = '' then
    raise exception 'A reason is required.' using errcode = '22023';
  end if;
  if length(v_reason) > 4000 then
    raise exception 'The reason is too long.' using errcode = '22023';
  end if;
  select * into v_old from public.associations where id = p_association_id for update;
  if not found then
    raise exception 'Association not found.' using errcode = 'PT404';
  end if;

  v_change := jsonb_build_object('platform_status', p_status,
                                 'last_super_admin_action_at', v_now);
  if p_status = 'suspended' then
    v_change := v_change || jsonb_build_object('status', 'inactive', 'is_active', false,
                                               'suspended_at', v_now);
  elsif p_status = 'active' then
    v_change := v_change || jsonb_build_object('status', 'active', 'is_active', true,
                                               'suspended_at', null, 'archived_at', null,
                                               'flagged_at', null);
  else
    v_change := v_change || jsonb_build_object('flagged_at', v_now);
  end if;
  v_change := v_change || jsonb_build_object('platform_review_reason', v_reason);

  update public.associations a set
    platform_status = p_status,
    last_super_admin_action_at = v_now,
    platform_review_reason = v_reason,
    status = case p_status when 'suspended' then 'inactive' when 'active' then 'active'
                           else a.status end,
    is_active = case p_status when 'suspended' then false when 'active' then true
                              else a.is_active end,
    suspended_at = case p_status when 'suspended' then v_now when 'active' then null
                                 else a.suspended_at end,
    archived_at = case when p_status = 'active' then null else a.archived_at end,
    flagged_at = case p_status when 'active' then null when 'suspended' then a.flagged_at
                               else v_now end
  where a.id = p_association_id;

  insert into public.super_admin_association_actions
    (association_id, actor_super_admin_id, actor_user_id, action, previous_state, new_state,
     reason, severity)
  values (p_association_id, p_actor, kelmar.association_staff_user(), 'association_' || p_status,
          jsonb_build_object('status', v_old.status, 'platform_status', v_old.platform_status,
                             'is_active', v_old.is_active),
          v_change, v_reason, case when p_status = 'suspended' then 'critical' else 'warning' end);
  return v_change;
end
$$;

create or replace function public.super_admin_update_association_status(p_association_id uuid,
    p_status text, p_reason text) returns jsonb
language plpgsql security definer set search_path = '' as $$
begin
  return kelmar.apply_association_status(kelmar.association_staff_actor(), p_association_id,
                                         p_status, p_reason);
end
$$;

-- A flag is written before its status change, both in this one transaction.
create or replace function public.super_admin_flag_association(p_association_id uuid,
    p_summary text) returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  v_actor uuid := kelmar.association_staff_actor();
  v_summary text := regexp_replace(coalesce(p_summary, ''), '^\s+|\s+$', '', 'g');
  v_id uuid;
begin
  if v_summary = '' then
    raise exception 'A reason is required.' using errcode = '22023';
  end if;
  if length(v_summary) > 4000 then
    raise exception 'The reason is too long.' using errcode = '22023';
  end if;
  perform 1 from public.associations where id = p_association_id for update;
  if not found then
    raise exception 'Association not found.' using errcode = 'PT404';
  end if;
  insert into public.super_admin_association_flags
    (association_id, created_by_super_admin_id, created_by_user_id, summary)
  values (p_association_id, v_actor, kelmar.association_staff_user(), v_summary)
  returning id into v_id;
  perform kelmar.apply_association_status(v_actor, p_association_id, 'flagged', v_summary);
  return v_id;
end
$$;

-- Per association, in its own currency: approved net member payments plus approved offline
-- income minus approved expenses.
create or replace function public.super_admin_association_balances()
returns table (association_id uuid, total_balance numeric)
language plpgsql stable security definer set search_path = '' as $$
begin
  perform kelmar.association_staff_actor();
  return query
  select a.id,
         coalesce((select sum(case when coalesce(p.net_amount_to_association, 0) > 0
                                   then p.net_amount_to_association
                                   else p.gross_amount - coalesce(p.platform_fee, 0) end)
                   from public.member_payments p
                   where p.association_id = a.id and p.status = 'approved'), 0)
       + coalesce((select sum(o.amount) from public.offline_payments o
                   where o.association_id = a.id and o.status = 'approved'), 0)
       - coalesce((select sum(e.amount) from public.expenses e
                   where e.association_id = a.id and e.status = 'approved'), 0)
  from public.associations a;
end
$$;

revoke execute on function kelmar.association_staff_actor(), kelmar.association_staff_user(),
  kelmar.apply_association_status(uuid, uuid, text, text) from public;
revoke execute on function public.super_admin_update_association_status(uuid, text, text),
  public.super_admin_flag_association(uuid, text), public.super_admin_association_balances()
  from public, anon;
grant execute on function public.super_admin_update_association_status(uuid, text, text),
  public.super_admin_flag_association(uuid, text), public.super_admin_association_balances()
  to authenticated;
