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

-- The reason of a staff action, trimmed of every kind of blank; refused when blank or too long.
create or replace function kelmar.association_action_reason(p_reason text, p_limit integer)
returns text
language plpgsql immutable set search_path = '' as $$
declare
  v text := regexp_replace(coalesce(p_reason, ''), '^\s+|\s+$', '', 'g');
begin
  if v = '' then
    raise exception 'A reason is required.' using errcode = 'PT400';
  end if;
  if length(v) > p_limit then
    raise exception 'The reason is too long.' using errcode = 'PT400';
  end if;
  return v;
end
$$;

-- One status change with its audit row, under the association's row lock.
create or replace function kelmar.apply_association_status(p_actor uuid,
    p_association_id uuid, p_status text, p_reason text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_reason text;
  v_old public.associations%rowtype;
  v_now timestamptz := now();
  v_change jsonb;
begin
  if p_status is null or p_status not in ('active', 'suspended', 'flagged', 'compliance_review') then
    raise exception 'Unknown association status.' using errcode = 'PT400';
  end if;
  v_reason := kelmar.association_action_reason(p_reason, 4000);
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
  v_summary text := kelmar.association_action_reason(p_summary, 4000);
  v_id uuid;
begin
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
  kelmar.association_action_reason(text, integer),
  kelmar.apply_association_status(uuid, uuid, text, text) from public;
revoke execute on function public.super_admin_update_association_status(uuid, text, text),
  public.super_admin_flag_association(uuid, text), public.super_admin_association_balances()
  from public, anon;
grant execute on function public.super_admin_update_association_status(uuid, text, text),
  public.super_admin_flag_association(uuid, text), public.super_admin_association_balances()
  to authenticated;

-- Removing an association -------------------------------------------------------------------------
-- Everything that belongs to one association goes in the calling transaction: the rows of every
-- public table with an `association_id` (whatever feature made it), its users and their logins
-- (a staff login that also had a membership row is kept), and the metadata of its stored objects
-- (folders named by the association's or a member's id). The caller removes the files once the
-- transaction has committed, from the returned object ids. Shared by the administrator's own
-- deletion and the console's deletion of a Free-plan association.
create or replace function kelmar.purge_association(p_id uuid) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_members uuid[];
  v_folders text[];
  v_objects uuid[];
  v_tables regclass[];
  v_left regclass[];
  v_table regclass;
  v_is_uuid boolean;
begin
  select coalesce(array_agg(u.id), '{}') into v_members
    from public.users u where u.association_id = p_id;
  v_folders := array[p_id::text] || array(select m::text from unnest(v_members) m);

  with gone as (
    delete from storage.objects o
     where (storage.foldername(o.name))[1] = any (v_folders)
        or (storage.foldername(o.name))[2] = any (v_folders)
    returning o.id)
  select coalesce(array_agg(id), '{}') into v_objects from gone;

  -- Tables may reference each other; a table whose rows are still referenced is retried after
  -- the others, until every one is empty of this association or no more progress is made.
  select coalesce(array_agg(c.oid::regclass order by c.relname), '{}') into v_tables
    from pg_catalog.pg_class c
    join pg_catalog.pg_namespace n on n.oid = c.relnamespace
    join pg_catalog.pg_attribute a on a.attrelid = c.oid
   where n.nspname = 'public' and c.relkind in ('r', 'p') and not c.relispartition
     and a.attname = 'association_id' and a.attnum > 0 and not a.attisdropped
     and c.relname not in ('associations', 'users');
  loop
    v_left := '{}';
    foreach v_table in array v_tables loop
      select a.atttypid = 'uuid'::regtype into v_is_uuid
        from pg_catalog.pg_attribute a
       where a.attrelid = v_table and a.attname = 'association_id';
      begin
        if v_is_uuid then
          execute format('delete from %s where association_id = $1', v_table) using p_id;
        else
          execute format('delete from %s where association_id::text = $1', v_table)
            using p_id::text;
        end if;
      exception when foreign_key_violation then
        v_left := v_left || v_table;
      end;
    end loop;
    exit when cardinality(v_left) = 0;
    if cardinality(v_left) = cardinality(v_tables) then
      raise exception 'The association''s rows in % could not be deleted.',
        array_to_string(v_left::text[], ', ') using errcode = 'P0409';
    end if;
    v_tables := v_left;
  end loop;

  delete from auth.users au
   where au.id = any (v_members)
     and not exists (select 1 from public.super_admins s where s.auth_user_id = au.id);
  delete from public.users u where u.association_id = p_id;
  delete from public.associations where id = p_id;

  return jsonb_build_object('member_count', cardinality(v_members),
                            'object_ids', to_jsonb(v_objects));
end
$$;

-- The administrator's own deletion, on the shared removal.
create or replace function kelmar.delete_association(
  p_caller uuid, p_confirmation text, p_reason text, p_other_reason text)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_id uuid := kelmar.administered_association(p_caller);
  v_row public.associations;
  v_email text;
  v_done jsonb;
begin
  if v_id is null then
    raise exception 'Only an association administrator can delete the association.'
      using errcode = 'P0403';
  end if;
  if p_reason is null or p_reason not in ('too_expensive', 'missing_capability', 'hard_to_use',
                                          'no_longer_needed', 'moved_to_another_platform', 'other')
  then
    raise exception 'Choose a reason for deleting the association.' using errcode = 'P0400';
  end if;
  select * into v_row from public.associations where id = v_id for update;
  if not found then
    raise exception 'The association was not found.' using errcode = 'P0404';
  end if;
  if btrim(v_row.name) = '' or btrim(coalesce(p_confirmation, '')) <> btrim(v_row.name) then
    raise exception 'The confirmation name does not match the association name.'
      using errcode = 'P0400';
  end if;
  select u.email into v_email from public.users u where u.id = p_caller;
  v_done := kelmar.purge_association(v_id);
  insert into kelmar.association_deletions (association_id, association_name, reason,
    other_reason, deleted_by, deleted_by_email, member_count, object_count)
  values (v_id, v_row.name, p_reason,
          case when p_reason = 'other'
               then nullif(left(btrim(coalesce(p_other_reason, '')), 2000), '') end,
          p_caller, v_email, (v_done->>'member_count')::int,
          jsonb_array_length(v_done->'object_ids'));
  return jsonb_build_object('ok', true, 'association_id', v_id,
                            'deleted_accounts', (v_done->>'member_count')::int,
                            'object_ids', v_done->'object_ids');
end
$$;

-- The console's deletion: live staff only, of an association on the Free plan (its
-- subscription's plan named "free", or none), after its exact name and a reason.
create or replace function kelmar.super_admin_delete_free_association(p_caller uuid,
    p_association_id uuid, p_confirmation text, p_reason text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_actor public.super_admins := kelmar.live_staff_row(p_caller);
  v_reason text := kelmar.association_action_reason(p_reason, 2000);
  v_row public.associations;
  v_name text;
  v_done jsonb;
begin
  select * into v_row from public.associations where id = p_association_id for update;
  if not found then
    raise exception 'The association was not found.' using errcode = 'P0404';
  end if;
  if exists (select 1 from public.subscriptions s
               left join public.plans p on p.id = s.plan_id
              where s.association_id = p_association_id
                and lower(btrim(coalesce(p.name, ''))) <> 'free') then
    raise exception 'Only associations on the Free plan can be deleted.' using errcode = 'P0403';
  end if;
  v_name := coalesce(nullif(btrim(v_row.name), ''), 'Unnamed association');
  if coalesce(p_confirmation, '') <> v_name then
    raise exception 'The confirmation name does not match the association name.'
      using errcode = 'P0400';
  end if;
  v_done := kelmar.purge_association(p_association_id);
  insert into kelmar.association_deletions (association_id, association_name, reason,
    deleted_by, deleted_by_email, member_count, object_count)
  values (p_association_id, v_name, v_reason, p_caller, v_actor.email,
          (v_done->>'member_count')::int, jsonb_array_length(v_done->'object_ids'));
  insert into public.super_admin_platform_actions (actor_super_admin_id, actor_user_id, action,
    target_type, target_id, previous_state, reason)
  values (v_actor.id, p_caller, 'delete_free_association', 'association', p_association_id,
          jsonb_build_object('name', v_name, 'member_count', (v_done->>'member_count')::int),
          v_reason);
  return jsonb_build_object('ok', true, 'object_ids', v_done->'object_ids');
end
$$;

revoke execute on function kelmar.purge_association(uuid),
  kelmar.super_admin_delete_free_association(uuid, uuid, text, text)
  from public, anon, authenticated;
grant execute on function kelmar.purge_association(uuid),
  kelmar.super_admin_delete_free_association(uuid, uuid, text, text) to service_role;
