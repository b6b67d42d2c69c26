-- Association lifecycle: the subscription event log, the association images bucket's policies,
-- and the server procedures behind pausing, resuming, restoring an inactive association and
-- deleting one. The procedures are called by the server functions (service role) with the
-- caller's user id; each checks that the caller administers the association it acts on. No
-- request role may execute them.

-- Subscription events ----------------------------------------------------------------------------

create table public.subscription_events (
  id uuid primary key default gen_random_uuid(),
  subscription_id uuid,
  association_id uuid not null,
  actor_user_id uuid,
  event_type text,
  summary text,
  new_plan_id uuid,
  old_plan_id uuid,
  billing_interval text,
  amount numeric(10,2),
  amount_display text,
  payment_provider text,
  period_starts_at timestamptz,
  period_ends_at timestamptz,
  metadata jsonb not null default '{}',
  created_at timestamptz not null default now(),
  constraint subscription_events_subscription_id_fkey foreign key (subscription_id)
    references public.subscriptions (id) on delete set null,
  constraint subscription_events_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint subscription_events_actor_user_id_fkey foreign key (actor_user_id)
    references public.users (id) on delete set null,
  constraint subscription_events_new_plan_id_fkey foreign key (new_plan_id)
    references public.plans (id) on delete set null,
  constraint subscription_events_old_plan_id_fkey foreign key (old_plan_id)
    references public.plans (id) on delete set null
);
create index subscription_events_association_idx
  on public.subscription_events (association_id, created_at desc);
create index subscription_events_subscription_idx on public.subscription_events (subscription_id);

alter table public.subscription_events enable row level security;

-- The treasurer's dashboard and the platform console read it; only the server writes it.
create policy subscription_events_select_finance on public.subscription_events for select
  to authenticated using (kelmar.is_finance_reader(association_id));
create policy subscription_events_select_staff on public.subscription_events for select
  to authenticated using ((select kelmar.is_staff()));
revoke all on public.subscription_events from anon;
revoke insert, update, delete on public.subscription_events from authenticated;
grant select on public.subscription_events to authenticated;
grant select, insert, update, delete on public.subscription_events to service_role;

-- Association images ------------------------------------------------------------------------------
-- Bucket `associations` (public reads): `banners/<association id>/<file>` and
-- `avatars/<association id>/<file>`. Only the association's own administrators write or remove,
-- and only directly under their own association's folders, so a replaced image's removal can
-- never reach another association's files.

create or replace function kelmar.association_image_path(p_name text) returns boolean
language sql stable set search_path = '' as $$
  select coalesce(
    array_length(storage.foldername(p_name), 1) = 2
      and (storage.foldername(p_name))[1] in ('banners', 'avatars')
      and (storage.foldername(p_name))[2] = kelmar.my_association_id()::text
      and coalesce(storage.filename(p_name), '') <> ''
      and kelmar.is_assoc_admin(kelmar.my_association_id())
      and kelmar.caller_can_write(),
    false)
$$;

-- What a new or replaced image must also be: a picture type, and a logo of at most 2 MiB (the
-- bucket itself limits banners to 5 MiB).
create or replace function kelmar.association_image_ok(p_name text, p_metadata jsonb)
returns boolean
language sql stable set search_path = '' as $$
  select coalesce(
    kelmar.association_image_path(p_name)
      and lower(storage.extension(p_name)) in ('jpg', 'jpeg', 'png', 'webp')
      and ((storage.foldername(p_name))[1] <> 'avatars'
           or coalesce((p_metadata ->> 'size')::bigint, 0) <= 2097152),
    false)
$$;

grant execute on function kelmar.association_image_path(text),
  kelmar.association_image_ok(text, jsonb) to anon, authenticated, service_role;

create policy associations_bucket_select on storage.objects for select
  to authenticated using (
    bucket_id = 'associations'
    and (storage.foldername(name))[2] = (select kelmar.my_association_id())::text);
create policy associations_bucket_insert on storage.objects for insert
  to authenticated with check (
    bucket_id = 'associations' and kelmar.association_image_ok(name, metadata));
create policy associations_bucket_update on storage.objects for update
  to authenticated
  using (bucket_id = 'associations' and kelmar.association_image_path(name))
  with check (bucket_id = 'associations' and kelmar.association_image_ok(name, metadata));
create policy associations_bucket_delete on storage.objects for delete
  to authenticated using (bucket_id = 'associations' and kelmar.association_image_path(name));

-- Deletion log ------------------------------------------------------------------------------------
-- Why associations were deleted, kept after the association itself is gone. Server only.

create table kelmar.association_deletions (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  association_name text not null,
  reason text not null,
  other_reason text,
  deleted_by uuid,
  deleted_by_email text,
  member_count integer not null,
  object_count integer not null,
  deleted_at timestamptz not null default now()
);

-- Procedures ----------------------------------------------------------------------------------------
-- Errors carry their HTTP meaning in the SQLSTATE: P0400 bad request, P0403 refused, P0404 not
-- found, P0409 not in a state that allows it. Their messages are shown to the user.

-- The association that `p_caller` administers (an active user with the administrator role), or
-- null.
create or replace function kelmar.administered_association(p_caller uuid) returns uuid
language sql stable set search_path = '' as $$
  select u.association_id from public.users u
  where u.id = p_caller and u.association_id is not null and u.is_active is not false
    and kelmar.norm_role(u.role_slug) = 'assoc_admin'
$$;

create or replace function kelmar.utc_text(t timestamptz) returns text
language sql immutable set search_path = '' as $$
  select to_char(t at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
$$;

create or replace function kelmar.pause_association(p_caller uuid) returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_id uuid := kelmar.administered_association(p_caller);
  v_row public.associations;
begin
  if v_id is null then
    raise exception 'Only an association administrator can pause the association.'
      using errcode = 'P0403';
  end if;
  select * into v_row from public.associations where id = v_id for update;
  if not found then
    raise exception 'The association was not found.' using errcode = 'P0404';
  end if;
  if lower(btrim(coalesce(v_row.status, ''))) not in ('', 'active') then
    raise exception 'Only an active association can be paused.' using errcode = 'P0409';
  end if;
  if v_row.is_paused then
    raise exception 'The association is already paused.' using errcode = 'P0409';
  end if;
  update public.associations
     set is_paused = true, pause_started_at = now(), pause_delete_after = now() + interval '365 days'
   where id = v_id
  returning * into v_row;
  return jsonb_build_object('ok', true, 'pause', jsonb_build_object(
    'association_id', v_id,
    'pause_started_at', kelmar.utc_text(v_row.pause_started_at),
    'pause_delete_after', kelmar.utc_text(v_row.pause_delete_after)));
end
$$;

create or replace function kelmar.resume_association(p_caller uuid) returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_id uuid := kelmar.administered_association(p_caller);
  v_paused boolean;
begin
  if v_id is null then
    raise exception 'Only an association administrator can resume the association.'
      using errcode = 'P0403';
  end if;
  select is_paused into v_paused from public.associations where id = v_id for update;
  if not found then
    raise exception 'The association was not found.' using errcode = 'P0404';
  end if;
  if not v_paused then
    raise exception 'The association is not paused.' using errcode = 'P0409';
  end if;
  update public.associations
     set is_paused = false, pause_started_at = null, pause_delete_after = null
   where id = v_id;
  return jsonb_build_object('ok', true, 'association_id', v_id);
end
$$;

-- A plan counts as free by its name or a monthly price of nothing.
create or replace function kelmar.plan_is_free(p public.plans) returns boolean
language sql immutable set search_path = '' as $$
  select lower(btrim(coalesce(p.name, ''))) = 'free' or coalesce(p.price, 0) <= 0
$$;

create or replace function kelmar.plan_fits(p public.plans, members integer) returns boolean
language sql immutable set search_path = '' as $$
  select p.member_limit >= 999999 or members <= p.member_limit
$$;

create or replace function kelmar.plan_amount(p public.plans, billing text) returns numeric
language sql immutable set search_path = '' as $$
  select case when billing = 'yearly'
              then case when coalesce(p.price_yearly, 0) > 0 then p.price_yearly * 12
                        else coalesce(p.price, 0) * 12 end
              else coalesce(p.price, 0) end
$$;

create or replace function kelmar.amount_display(amount numeric, billing text) returns text
language sql immutable set search_path = '' as $$
  select case when amount <= 0 then 'Free'
              else '$' || case when amount = trunc(amount) then trunc(amount)::text
                               else to_char(amount, 'FM999999990.00') end
                   || case when billing = 'yearly' then '/year' else '/month' end end
$$;

-- Local midnight (in the session's time zone) one month or one year after `from`'s date; a day
-- past the end of the target month carries over into the next one (31 January -> 3 March).
create or replace function kelmar.renewal_date(from_time timestamptz, billing text)
returns timestamptz
language sql stable set search_path = '' as $$
  select ((case when billing = 'yearly'
                then make_date(extract(year from d)::int + 1, extract(month from d)::int, 1)
                else (date_trunc('month', d) + interval '1 month')::date end)
          + (extract(day from d)::int - 1))::timestamptz
  from (select (from_time::timestamp)::date as d) s
$$;

create or replace function kelmar.billing_interval_name(v text) returns text
language sql immutable set search_path = '' as $$
  select case lower(btrim(coalesce(v, ''))) when 'yearly' then 'yearly' when 'annual' then 'yearly'
         when 'monthly' then 'monthly' else null end
$$;

-- Restores an inactive association. The recovery path is worked out here from the stored
-- subscription, plans and member count, by the same rules the recovery center shows; the
-- caller's own idea of plan, limit, interval or period is never used. Only the event's summary
-- text comes from the caller.
create or replace function kelmar.restore_inactive_association(
  p_caller uuid, p_association uuid, p_subscription uuid, p_summary text)
returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_assoc public.associations;
  v_sub public.subscriptions;
  v_free public.plans;
  v_current public.plans;
  v_scheduled public.plans;
  v_plan public.plans;
  v_members integer;
  v_now timestamptz := now();
  v_pending_at timestamptz;
  v_active boolean;
  v_cancelled boolean;
  v_due boolean;
  v_expired boolean;
  v_path integer;
  v_interval text;
  v_start timestamptz;
  v_end timestamptz;
  v_amount numeric;
  v_summary text := nullif(left(btrim(coalesce(p_summary, '')), 500), '');
begin
  if p_caller is null or kelmar.administered_association(p_caller) is distinct from p_association
  then
    raise exception 'Only an administrator of this association can restore its access.'
      using errcode = 'P0403';
  end if;
  select * into v_assoc from public.associations where id = p_association for update;
  if not found then
    raise exception 'The association was not found.' using errcode = 'P0404';
  end if;
  select * into v_sub from public.subscriptions
   where id = p_subscription and association_id = p_association for update;
  if not found then
    raise exception 'The subscription does not belong to this association.'
      using errcode = 'P0403';
  end if;
  if lower(btrim(coalesce(v_assoc.status, ''))) <> 'inactive' then
    raise exception 'The association is already active.' using errcode = 'P0409';
  end if;

  select * into v_free from public.plans p where p.is_active and kelmar.plan_is_free(p)
   order by p.tier, p.id limit 1;
  if not found then
    raise exception 'No free plan is available.' using errcode = 'P0409';
  end if;
  select * into v_current from public.plans p where p.is_active and p.id = v_sub.plan_id;
  if not found then
    v_current := v_free;
  end if;
  select * into v_scheduled from public.plans p
   where p.is_active and p.id = kelmar.try_uuid(v_sub.gateway_metadata -> 'pending_plan_id');
  select count(*) into v_members from public.users u
   where u.association_id = p_association and u.is_active;

  begin
    v_pending_at := nullif(btrim(v_sub.gateway_metadata ->> 'pending_effective_at'), '')::timestamptz;
  exception when others then
    v_pending_at := null;
  end;
  v_active := lower(btrim(coalesce(v_sub.status, ''))) = 'active';
  v_cancelled := lower(btrim(coalesce(v_sub.status, ''))) = 'cancelled';
  v_due := v_scheduled.id is not null and v_pending_at is not null and v_pending_at <= v_now;
  v_expired := not kelmar.plan_is_free(v_current) and v_sub.current_period_ends_at is not null
               and v_sub.current_period_ends_at <= v_now and not v_cancelled;

  if not v_due and not v_expired and v_active and kelmar.plan_fits(v_current, v_members) then
    v_path := 1;
    v_plan := v_current;
    v_interval := coalesce(kelmar.billing_interval_name(v_sub.billing_interval), 'monthly');
    v_start := coalesce(v_sub.current_period_starts_at, v_now);
    v_end := coalesce(v_sub.current_period_ends_at, kelmar.renewal_date(v_now, v_interval));
  elsif v_due and kelmar.plan_fits(v_scheduled, v_members) then
    v_path := 2;
    v_plan := v_scheduled;
    v_interval := coalesce(
      kelmar.billing_interval_name(v_sub.gateway_metadata ->> 'pending_billing_interval'),
      kelmar.billing_interval_name(v_sub.billing_interval), 'monthly');
  elsif (v_cancelled or v_expired or kelmar.plan_is_free(v_current))
        and v_members <= v_free.member_limit then
    v_path := 3;
    v_plan := v_free;
    v_interval := 'monthly';
  else
    raise exception 'Your association still needs either a compliant member count or a higher '
                    'plan before workspace access can be restored.' using errcode = 'P0409';
  end if;

  if v_path > 1 then
    v_start := v_now;
    v_end := kelmar.renewal_date(v_now, v_interval);
    update public.subscriptions
       set status = 'active', cancelled_at = null, plan_id = v_plan.id,
           member_limit = v_plan.member_limit, features_snapshot = v_plan.features,
           billing_interval = v_interval, current_period_starts_at = v_start,
           current_period_ends_at = v_end,
           payment_provider = case when v_path = 3 then 'Kelmar' else payment_provider end,
           gateway_metadata = '{}'::jsonb, updated_at = v_now
     where id = v_sub.id;
  end if;
  update public.associations set status = 'active' where id = p_association;

  v_amount := kelmar.plan_amount(v_plan, v_interval);
  -- The log entry is a record of the restore, not part of it: a failure here is not the
  -- caller's failure.
  begin
    insert into public.subscription_events (
      subscription_id, association_id, actor_user_id, event_type, summary, new_plan_id,
      old_plan_id, billing_interval, amount, amount_display, payment_provider, period_starts_at,
      period_ends_at, metadata)
    values (
      v_sub.id, p_association, p_caller,
      case when v_path = 1 then 'inactive_reactivated' else 'inactive_recovered' end,
      coalesce(v_summary, 'Workspace access restored.'), v_plan.id,
      case when v_path > 1 then v_current.id end, v_interval, v_amount,
      case when kelmar.plan_is_free(v_plan) then 'Free'
           else kelmar.amount_display(v_amount, v_interval) end,
      'Kelmar', v_start, v_end,
      jsonb_build_object('member_limit', v_plan.member_limit, 'restored_from_inactive', true));
  exception when others then
    null;
  end;

  return jsonb_build_object(
    'ok', true, 'path', v_path,
    'event_type', case when v_path = 1 then 'inactive_reactivated' else 'inactive_recovered' end,
    'plan_id', v_plan.id, 'plan_display_name', coalesce(v_plan.display_name, v_plan.name),
    'billing_interval', v_interval, 'period_starts_at', kelmar.utc_text(v_start),
    'period_ends_at', kelmar.utc_text(v_end));
end
$$;

-- Who receives an association's subscription notice: its contact address and its active
-- administrators. Refused unless `p_caller` administers that association.
create or replace function kelmar.subscription_notice_recipients(p_caller uuid, p_association uuid)
returns table (association_name text, to_email text)
language plpgsql stable set search_path = '' as $$
begin
  if p_caller is null or kelmar.administered_association(p_caller) is distinct from p_association
  then
    raise exception 'Only an administrator of this association can send its notices.'
      using errcode = 'P0403';
  end if;
  return query
    select a.name, r.email
    from public.associations a
    cross join lateral (
      select distinct lower(btrim(e)) as email
      from (select a.email as e
            union all
            select u.email from public.users u
             where u.association_id = a.id and u.is_active is not false
               and kelmar.norm_role(u.role_slug) = 'assoc_admin') x
      where btrim(coalesce(e, '')) ~ '^[^@\s]+@[^@\s]+$') r
    where a.id = p_association
    order by r.email;
end
$$;

-- Deletes the caller's association with everything that belongs to it, in the one transaction
-- of the calling statement: the rows of every public table with an `association_id` (whatever
-- feature made it), its users and their login accounts, and the metadata of its stored objects
-- (folders named by the association's or a member's id). Returns the deleted objects' ids so
-- that the server removes their files once the transaction has committed.
create or replace function kelmar.delete_association(
  p_caller uuid, p_confirmation text, p_reason text, p_other_reason text)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_id uuid := kelmar.administered_association(p_caller);
  v_row public.associations;
  v_members uuid[];
  v_folders text[];
  v_objects uuid[];
  v_tables regclass[];
  v_left regclass[];
  v_table regclass;
  v_is_uuid boolean;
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

  select coalesce(array_agg(u.id), '{}') into v_members
    from public.users u where u.association_id = v_id;
  v_folders := array[v_id::text] || array(select m::text from unnest(v_members) m);

  with gone as (
    delete from storage.objects o
     where (storage.foldername(o.name))[1] = any (v_folders)
        or (storage.foldername(o.name))[2] = any (v_folders)
    returning o.id)
  select coalesce(array_agg(id), '{}') into v_objects from gone;

  insert into kelmar.association_deletions (association_id, association_name, reason,
    other_reason, deleted_by, deleted_by_email, member_count, object_count)
  select v_id, v_row.name, p_reason,
         case when p_reason = 'other'
              then nullif(left(btrim(coalesce(p_other_reason, '')), 2000), '') end,
         p_caller, (select u.email from public.users u where u.id = p_caller),
         cardinality(v_members), cardinality(v_objects);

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
          execute format('delete from %s where association_id = $1', v_table) using v_id;
        else
          execute format('delete from %s where association_id::text = $1', v_table)
            using v_id::text;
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

  -- The login accounts go with the users rows (which they cascade to). A platform staff login
  -- that also had a membership row keeps its login.
  delete from auth.users au
   where au.id = any (v_members)
     and not exists (select 1 from public.super_admins s where s.auth_user_id = au.id);
  delete from public.users u where u.association_id = v_id;
  delete from public.associations where id = v_id;

  return jsonb_build_object('ok', true, 'association_id', v_id,
                            'deleted_accounts', cardinality(v_members),
                            'object_ids', to_jsonb(v_objects));
end
$$;

revoke execute on function kelmar.administered_association(uuid),
  kelmar.pause_association(uuid), kelmar.resume_association(uuid),
  kelmar.restore_inactive_association(uuid, uuid, uuid, text),
  kelmar.subscription_notice_recipients(uuid, uuid),
  kelmar.delete_association(uuid, text, text, text) from public;
grant execute on function kelmar.administered_association(uuid),
  kelmar.pause_association(uuid), kelmar.resume_association(uuid),
  kelmar.restore_inactive_association(uuid, uuid, uuid, text),
  kelmar.subscription_notice_recipients(uuid, uuid),
  kelmar.delete_association(uuid, text, text, text) to service_role;
